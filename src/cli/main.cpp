// pelmora-cli: the converter and metadata reader for scripts and machines without a display.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kVersion = "1.1";

void printUsage(std::FILE* out)
{
    std::fputs("Usage: pelmora-cli COMMAND [OPTIONS] FILE...\n"
               "\n"
               "Options:\n"
               "  --help       show this text\n"
               "  --version    show the program version\n",
        out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        printUsage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("pelmora-cli %s\n", kVersion);
        return 0;
    }
    std::fprintf(stderr, "pelmora-cli: unknown command '%s'\n", command.c_str());
    printUsage(stderr);
    return 2;
}
