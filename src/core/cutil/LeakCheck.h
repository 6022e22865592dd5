#pragma once
// OV_LEAK_CHECKED is defined where the process runs under a leak checker
// (AddressSanitizer's). Code that leaves memory to the end of the process on
// purpose frees it there instead, so that every report is a real leak.

#if defined(__SANITIZE_ADDRESS__)
#define OV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_LEAK_CHECKED 1
#endif
#endif
