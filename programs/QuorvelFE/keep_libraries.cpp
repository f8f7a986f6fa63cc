// Sanitizer builds only: libraries stay loaded to the end, so the leak report can still name the
// graphics driver's caches (tests/support/bin/gui-lsan.supp) instead of an unknown module.
extern "C" int dlclose(void*) { return 0; }
