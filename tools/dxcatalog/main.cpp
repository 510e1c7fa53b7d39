// dxcatalog: compiles translators' PO files into the loader's catalog file, and back.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/dxcatalog/catalog_compiler.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "common/utf.h"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args;
#ifdef _WIN32
    // File names as UTF-8, whatever the console code page.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != nullptr && i < count; ++i)
        args.push_back(dx::fromWide(wide[i]));
    LocalFree(wide);
    _setmode(_fileno(stdout), _O_BINARY);
    static_cast<void>(argc);
    static_cast<void>(argv);
#else
    args.assign(argv + 1, argv + argc);
#endif
    std::string out, err;
    const int status = dx::dxcatalog::runDxcatalog(args, out, err);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return status;
}
