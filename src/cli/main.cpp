// pelmora-cli: the converter and metadata reader for scripts and machines without a display.
// Commands register themselves (cli_command.h); this file only dispatches.
#include "cli/cli_command.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace pelmora::cli {

namespace {

// The list is a local static, built on first use, because registrations run from the constructors
// of static objects in other files, whose order across files is not fixed.
std::vector<CliCommand>& commandList()
{
    static std::vector<CliCommand> commands;
    return commands;
}

} // namespace

CliCommandRegistration::CliCommandRegistration(const CliCommand& command)
{
    auto& list = commandList();
    // Keeps the list sorted by name, which gives the usage text its order. The names are compared
    // as strings, since comparing the pointers would order them by address. A name registered
    // twice goes in front of the earlier one and is the one main finds.
    auto at = std::lower_bound(list.begin(), list.end(), command,
        [](const CliCommand& a, const CliCommand& b) { return std::string(a.name) < b.name; });
    list.insert(at, command);
}

const std::vector<CliCommand>& registeredCommands()
{
    return commandList();
}

} // namespace pelmora::cli

namespace {

constexpr const char* kVersion = "1.1";

void printUsage(std::FILE* out)
{
    std::fputs("Usage: pelmora-cli COMMAND [OPTIONS] FILE...\n\nCommands:\n", out);
    for (const auto& c : pelmora::cli::registeredCommands())
        std::fprintf(out, "  %-10s %s\n", c.name, c.synopsis);
    std::fputs("\nOptions:\n"
               "  --help       show this text\n"
               "  --version    show the program version\n",
        out);
}

} // namespace

int main(int argc, char** argv)
{
    // Without a command the usage text is an error message and goes to stderr with status 2; when
    // asked for, it goes to stdout with status 0.
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        printUsage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("pelmora-cli %s\n", kVersion);
        return 0;
    }
    for (const auto& c : pelmora::cli::registeredCommands())
        if (command == c.name)
            return c.run(std::vector<std::string>(argv + 2, argv + argc));
    std::fprintf(stderr, "pelmora-cli: unknown command '%s'\n", command.c_str());
    printUsage(stderr);
    return 2;
}
