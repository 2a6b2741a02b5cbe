// The converter program run from a benchmark, as a user runs it: one qm process, its output and
// errors dropped, waited for.
#ifndef KV_QM_RUN_H
#define KV_QM_RUN_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// qm with its arguments, waited for; its exit status, or -1 when it could not start.
inline int runQm(const std::vector<std::string>& arguments, rusage* usage) {
  std::vector<char*> argv;
  std::string program = KV_QM_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copies(arguments);
  for (std::string& argument : copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (wait4(child, &status, 0, usage) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif  // KV_QM_RUN_H
