// Allocations that third-party libraries keep until the process ends, which LeakSanitizer
// would report as leaks of the test that first used them. Only libraries whose own code holds
// them belong here. Linked into every test program; ignored by builds without the sanitizer.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    // x265 keeps its global encoder tables (HEIC fixtures are encoded in the test process).
    return "leak:libx265.so\n";
}
