// Runs part of a test with the rights of an ordinary user: a forked child
// drops to user and group 65534 (nobody/nogroup) with no other groups but
// those asked for, runs the body and hands back the text the body returns.
// The test process itself stays root, so it can set up files owned by
// someone else and check them afterwards.
#pragma once
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

// 1 when this process may drop to another user (it runs as root).
int can_drop_privileges();
// The body's text, or "child failed: ..." when the child could not drop its
// rights or did not end normally.
std::string run_unprivileged(const std::function<std::string()>& body, const std::vector<gid_t>& groups = {});

// Skips the test outside CI when the process is not root; in CI (CI set) the
// test fails instead, so these cases always run there.
#define REQUIRE_ROOT_FOR_OTHER_USERS()                                                    \
    do {                                                                                  \
        if (!can_drop_privileges()) {                                                     \
            if (std::getenv("CI") != nullptr) FAIL() << "needs root to act as other users"; \
            GTEST_SKIP() << "needs root to act as other users";                           \
        }                                                                                 \
    } while (0)
