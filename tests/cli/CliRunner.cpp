/*
 * Runs the command line program as a child process with its three standard streams on pipes. The
 * environment and arguments are built as strings first, and the pointer arrays handed to
 * posix_spawn point into them, so the strings must stay unchanged until the spawn. The input is
 * then written and closed, both outputs are read side by side until each ends, and the child is
 * reaped last. The exit code stays -1 if the pipes or the child cannot be made.
 */
#include "CliRunner.h"

#include "support/LocalServices.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace SdkManager::Testing {

Json::Value CliResult::json() const {
    return LocalServices::parseJson(out);
}

CliResult runCli(const std::vector<std::string>& arguments, const std::string& input,
                 const std::map<std::string, std::string>& environment) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Skips inherited variables that the caller sets or removes, so no name appears twice. The
        // name is the text before '=': "HOME=/tmp/x" is looked up as "HOME".
        if (environment.count(text.substr(0, text.find('='))) == 0)
            variables.push_back(text);
    }
    for (const auto& [name, value] : environment) {
        if (!value.empty())
            variables.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv = {SDKMANAGER_CLI_BIN};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& argument : argv)
        args.push_back(argument.data());
    args.push_back(nullptr);

    int in[2], out[2], err[2];
    CliResult result;
    // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 on 0, 1
    // and 2 stay open. A child holding its own in[1] would never see its input end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // While this process held a write end, reading the outputs would never report their end.
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return result;
    }
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0)
        result.err = "cannot write standard input";
    close(in[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0 && poll(fds, 2, 120000) > 0) {
        for (int i = 0; i < 2; ++i) {
            // A hang-up may come without data; the read below then returns 0 and closes the
            // stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(count));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace SdkManager::Testing
