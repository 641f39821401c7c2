// The program that carries the test programs' shared precompiled header (see lv_test_pch
// in Lumivex.cmake); it is built, never run.
int main() { return 0; }
