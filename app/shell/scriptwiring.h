// The script language joined to the program (scriptwiring.cpp).
#pragma once

// Sets the script library's host site, fills the built-in commands' slots, installs the
// program hooks of the system and selection commands and the effect wizard's tool runner.
// Called once at start-up, after the host site is built.
void InstallScriptWiring();
