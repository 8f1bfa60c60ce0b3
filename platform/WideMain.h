#pragma once

// The wide entry point a program defines; main() in WideMain.cpp converts the arguments
// (platform::widenNative) and calls it. argv[argc] is null.
int wmain(int argc, wchar_t** argv);
