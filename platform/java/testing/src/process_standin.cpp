// android.os.Process over this process's id and a configurable kill.
#include "java/testing/process_standin.h"

#include <unistd.h>

#include <memory>

namespace java::testing {

// Installs a process class whose two methods share one set of hooks, with the real process id and
// a kill without effect as fallbacks.
void InstallProcess(ProcessStandIn standIn) {
    // Shared ownership keeps the hooks alive as long as either installed method, well after this
    // function returns.
    auto shared = std::make_shared<const ProcessStandIn>(std::move(standIn));
    auto pid = [shared]() -> std::int32_t {
        return shared->pid ? shared->pid() : static_cast<std::int32_t>(::getpid());
    };
    Registry::Install(kProcessClass)
        .Static("myPid",
                [shared, pid](const Args& args) -> Value {
                    if (shared->onCall) shared->onCall("myPid", args);
                    return Value(pid());
                })
        .Static("killProcess", [shared, pid](const Args& args) -> Value {
            // Reported before the pid is checked, so a refused kill is seen too.
            if (shared->onCall) shared->onCall("killProcess", args);
            if (Arg<std::int32_t>(args, 0) != pid())
                Throw("java.lang.SecurityException", "may only end the own process");
            if (shared->killOwn) shared->killOwn();
            return {};
        });
}

void UninstallProcess() {
    Registry::Uninstall(kProcessClass);
}

}  // namespace java::testing
