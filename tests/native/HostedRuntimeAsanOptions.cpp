// Sanitizer defaults for the test binaries that host the JVM or the
// Objective-C runtime (built into them only in sanitizer builds, so a direct
// run and the test listing at build time get them too).
//
// handle_segv=0, allow_user_segv_handler=1: the JVM raises SIGSEGV on purpose
// (implicit null checks, safepoint polls, stack banging) and handles it
// itself; with both of these on their defaults ASan reports the first one
// as a crash.
//
// Neither the JVM nor GNUstep frees its runtime at exit (method ids, class
// tables, per-thread caches), so leaks whose stack passes through them are
// not reported. Leaks of our own code still are.
//
// ASAN_OPTIONS / LSAN_OPTIONS in the environment still override these.
extern "C" const char* __asan_default_options() { return "handle_segv=0:allow_user_segv_handler=1"; }

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\n"
           "leak:libjava.so\n"
           "leak:libjli.so\n"
           "leak:libgnustep-base.so\n"
           "leak:libobjc.so\n";
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
