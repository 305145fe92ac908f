#pragma once

#include <QObject>

#include <functional>

// A library's modal dialog over its configuration record, supplied by the program's widget
// layer: it edits the record in place and returns true for OK. Cancel, or no dialog at all,
// leaves the record as it was.
template <typename Config>
using RecordDialogHandler = std::function<bool(QObject* parent, Config& config)>;

template <typename Config>
void RunRecordDialog(const RecordDialogHandler<Config>& dialog, QObject* parent, Config& config) {
    if (!dialog)
        return;
    const Config before = config;
    if (!dialog(parent, config))
        config = before;
}
