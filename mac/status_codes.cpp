/*
 * Converts between the update run's statuses, the data file's state and the window's status codes
 * by linear searches of the kRunStatusCodes table.
 */
#include "mac/status_codes.h"

#include "update/mac_run.h"

namespace kvr8::mac {

std::uint32_t statusCode(update::MacRunStatus status) {
    for (const RunStatusCode& entry : kRunStatusCodes)
        if (entry.status == status) return entry.code;
    return kStatusIOError;  // every status is in the table
}

std::uint32_t statusCode(package::ModuleFileState file) {
    const auto refused = update::refusalOf(file);
    // A file state with no refusal counts as loaded and gives no error.
    return refused ? statusCode(*refused) : kStatusNoError;
}

std::optional<update::MacRunStatus> runStatusOf(std::uint32_t code) {
    for (const RunStatusCode& entry : kRunStatusCodes)
        if (entry.code == code) return entry.status;
    return std::nullopt;
}

}  // namespace kvr8::mac
