// Commands run side by side, as many at a time as the machine has cores,
// for the tests that build many programs.
#pragma once

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "program.h"

namespace {

// A command to run in a folder, and what it is, for the messages.
struct Job {
  std::string folder, command, what;
};

// Runs the jobs, as many at a time as the machine has cores: each one's
// output and exit status (0 for none: its status is in the output's last
// line).
std::vector<Result> run_jobs(const std::string& dir, const std::vector<Job>& jobs) {
  std::string list;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const std::string log = dir + "/job" + std::to_string(i);
    list += "cd " + jobs[i].folder + " && { " + jobs[i].command + "; } > " + log + " 2>&1; echo $? > " + log +
            ".status\n";
  }
  const std::string jobs_file = dir + "/jobs";
  const int fd = open(jobs_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(write(fd, list.data(), list.size()), ssize_t(list.size()));
  close(fd);
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  EXPECT_EQ(run("/bin/sh", {"-c", "xargs -P " + std::to_string(cores) + " -d '\\n' -n 1 sh -c < " + jobs_file}).status,
            0);
  std::vector<Result> results;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const std::string log = dir + "/job" + std::to_string(i);
    Result r;
    r.out = slurp(open(log.c_str(), O_RDONLY));
    const std::string status = slurp(open((log + ".status").c_str(), O_RDONLY));
    r.status = status.empty() ? -1 : std::atoi(status.c_str());
    results.push_back(r);
  }
  return results;
}

}  // namespace
