#include "run/RunRecorder.h"

#include "framework/Profile.h"

namespace {
const QString kSection = QStringLiteral("Source");
const QString kKey = QStringLiteral("RecordRuns");
} // namespace

bool RecordRunsStored() {
    return Profile::GetInt(kSection, kKey, 0) != 0;
}

void StoreRecordRuns(bool on) {
    Profile::WriteInt(kSection, kKey, on ? 1 : 0);
}
