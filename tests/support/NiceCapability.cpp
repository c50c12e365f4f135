#include "support/NiceCapability.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport
{
namespace
{
constexpr unsigned int niceBit = 1u << CAP_SYS_NICE; // in the first of the two words

struct Capabilities
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
};

// The raw system calls, which change the calling thread alone (no library needed).
bool readOwn (Capabilities& capabilities)
{
    return ::syscall (SYS_capget, &capabilities.header, capabilities.data) == 0;
}
} // namespace

bool callingThreadHasNiceCapability()
{
    Capabilities capabilities;
    return readOwn (capabilities) && (capabilities.data[0].effective & niceBit) != 0;
}

bool dropNiceCapabilityOfCallingThread()
{
    static_assert (CAP_SYS_NICE < 32);
    Capabilities capabilities;
    if (! readOwn (capabilities))
        return false;
    capabilities.data[0].effective &= ~niceBit;
    capabilities.data[0].permitted &= ~niceBit;
    capabilities.data[0].inheritable &= ~niceBit;
    return ::syscall (SYS_capset, &capabilities.header, capabilities.data) == 0 && ! callingThreadHasNiceCapability();
}
} // namespace testsupport
