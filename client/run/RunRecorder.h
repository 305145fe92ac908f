#pragma once

// Whether every tracking run is recorded beside its well ("Source"/"RecordRuns"; off unless
// the user switched it on).
bool RecordRunsStored();
void StoreRecordRuns(bool on);
