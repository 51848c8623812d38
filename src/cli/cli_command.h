#pragma once

#include <string>
#include <vector>

namespace pelmora::cli {

// A sub-command: `run` gets the arguments after the command name and answers the exit status.
struct CliCommand {
    const char* name;
    const char* synopsis;
    int (*run)(const std::vector<std::string>& args);
};

// Every command registers itself from its own file with one line:
//   static const pelmora::cli::CliCommandRegistration reg { { "name", "synopsis", &runName } };
struct CliCommandRegistration {
    explicit CliCommandRegistration(const CliCommand& command);
};

const std::vector<CliCommand>& registeredCommands();

} // namespace pelmora::cli
