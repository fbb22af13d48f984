// fontconfig's FcInit leaves 288 bytes of its configuration unreachable
// (seen with fontconfig 2.14 on its own, without our code). The receipt
// renderer calls FcInit, so sanitizer runs of these tests would fail on it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
