// A step of a test run as an ordinary user: tests run as root, which reads and writes whatever a
// file's mode says, and a player is no root.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace testing_support {

// The user and group the step runs as (nobody's).
inline constexpr unsigned kOtherUser = 65534;

// Runs `step` in a forked child that has dropped to kOtherUser (when the test runs as root)
// and gives back what the step returned. A child that could not drop, or that did not end by
// returning, gives a text starting with "!" saying so, which no step returns.
std::string as_other_user(const std::function<std::string()>& step);

// The folder and everything in it made the other user's, so that the step reaches its files.
void give_to_other_user(const std::filesystem::path& folder);

// False where a forked child cannot start threads (ThreadSanitizer refuses them after a fork
// of a process that runs threads): a step that runs a board is then not run as the other user.
bool other_user_steps_run_threads();

// The step as the other user, `folder` given to them first, or here as the test's own user.
std::string run_step(bool as_other_user, const std::filesystem::path& folder,
                     const std::function<std::string()>& step);

}  // namespace testing_support
