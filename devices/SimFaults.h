#pragma once

#include <string>

// Faults that tests arm in the stand-in card libraries: the next `times` calls of the named
// library function (for example "VPP_snap", "VCEX_prepare", "VCEANCB_StartStream") fail
// with `status`. Shared by all stand-ins and safe to use from any thread.
namespace SimFaults {
void Arm(const std::string& function, int status, int times = 1);
// A negative `times` fails every call until Clear().
void ArmAlways(const std::string& function, int status);
void Clear();
// The status the named call is to fail with, or 0 (consumes one armed failure).
int Take(const std::string& function);
// How many armed failures of the call are left (negative: for ever), without taking one.
int Pending(const std::string& function);
} // namespace SimFaults
