#pragma once

#include <QObject>

// A modal dialog over a library's configuration record, handed to the library's dialog call
// by its caller (the library has no windows of its own): it edits the record in place and
// returns true for OK.
template <typename Config> using RecordDialog = bool (*)(QObject* parent, Config& config);

// Runs the dialog over the record. Cancel, or no dialog at all, leaves the record as it was.
template <typename Config>
void RunRecordDialog(RecordDialog<Config> dialog, QObject* parent, Config& config) {
    if (!dialog)
        return;
    const Config before = config;
    if (!dialog(parent, config))
        config = before;
}
