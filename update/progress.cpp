/*
 * Sorts a raw code into final or not: only the seven listed codes keep the worker going, and any
 * other value ends it, including numbers outside the enum.
 */
#include "update/progress.h"

namespace kvr8::update {

bool isFinalProgressCode(std::uint32_t code) {
    switch (static_cast<ProgressCode>(code)) {
        case ProgressCode::RunStarted:
        case ProgressCode::TransferBegins:
        case ProgressCode::Transferred:
        case ProgressCode::WriteBegins:
        case ProgressCode::WriteAccepted:
        case ProgressCode::Written:
        case ProgressCode::NormalOsSet:
            return false;
        default:
            return true;
    }
}

}  // namespace kvr8::update
