// SPDX-License-Identifier: MIT
#include "platform/dos_host.h"

// Each function here sets all three globals and returns the code, so a caller can record and
// return an outcome in one statement.
uint16_t IoResult = 0;
IoCause IoFailure = icNone;
int IoHostError = 0;

uint16_t Result(uint16_t code)
{
    IoResult = code;
    IoFailure = icNone;
    IoHostError = 0;
    return code;
}

uint16_t Refused(uint16_t code, IoCause cause)
{
    // Must come first: it resets the cause, and zeroes an IoHostError left by an earlier call.
    Result(code);
    IoFailure = cause;
    return code;
}

uint16_t HostError(int err, uint16_t code)
{
    Result(code);
    IoFailure = icHost;
    IoHostError = err;
    return code;
}

uint16_t Restored(uint16_t code, IoCause cause, int err)
{
    Result(code);
    IoFailure = cause;
    IoHostError = err;
    return code;
}
