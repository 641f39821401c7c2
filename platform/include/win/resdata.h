// Records shared between the resource compiler's generated sources and the kernel.
//
// lvrescomp turns a resource file into a C++ source holding one LvResTable; that source
// registers the table when its module is loaded and withdraws it when the module is
// unloaded, so FindResource finds the resources from the module handle. With --exports
// it turns a module-definition file into an LvExportTable that the function named
// LV_EXPORT_TABLE_SYMBOL returns, which GetProcAddress consults for names and ordinals.
//
// Nothing here is for hand-written code but LvFindResourceBeside, with which the windowing
// layer (and a program reading a group's images itself) finds the images of an icon or
// cursor group in the group's own resource file.
#pragma once

#include "types.h"

// One resource. A type or name is either a number (typeName / name null) or a text
// (kept in capitals: names are compared without regard to case).
struct LvResEntry {
  const char *typeName;
  WORD typeId;
  const char *name;
  WORD nameId;
  WORD lang;  // LANGID; 0 is language-neutral
  const void *data;
  DWORD size;
};

struct LvResTable {
  DWORD version;  // LV_RES_TABLE_VERSION
  DWORD count;
  const LvResEntry *entries;
};
#define LV_RES_TABLE_VERSION 1

// One export of a module bound by ordinal.
struct LvExportEntry {
  WORD ordinal;
  const char *name;  // null for an export known by ordinal only (NONAME)
  void *proc;
};

struct LvExportTable {
  DWORD version;  // LV_EXPORT_TABLE_VERSION
  DWORD count;
  const LvExportEntry *entries;
};
#define LV_EXPORT_TABLE_VERSION 1
#define LV_EXPORT_TABLE_SYMBOL "LvModuleExportTable"

extern "C" {
// Called by the generated sources from a static constructor and destructor. The table's
// address tells the kernel which module it belongs to.
void LvRegisterResources(const LvResTable *table);
void LvUnregisterResources(const LvResTable *table);
// A resource of the same table as `beside` (a found resource): the images of an icon or
// cursor group are numbered per resource file, so several files linked into one module
// each have an image 1. Null when that table holds no such resource.
HRSRC LvFindResourceBeside(HRSRC beside, LPCSTR type, LPCSTR name);
}
