// Keys of the bundle's information dictionary the controller reads.
#pragma once

namespace kvr8::mac::settings {

constexpr char kVerupFileKey[] = "KVR8VerupFile";
constexpr char kTxIntervalKey[] = "KVR8TxInterval";
// The service-mode entry: key and value are kept in reversed letter order and used
// exactly as stored, so the entry does not read as a setting.
constexpr char kServiceModeKey[] = "ecivreS8RVK";
constexpr char kServiceModeValue[] = "24-etadpUyrotcaF";
static_assert(sizeof(kServiceModeKey) - 1 == 11, "service-mode key is 11 characters");
static_assert(sizeof(kServiceModeValue) - 1 == 16, "service-mode value is 16 characters");

// The only type of update data file the chooser offers.
constexpr char kVerupFileType[] = "vdt";

}  // namespace kvr8::mac::settings
