#pragma once

#include <QKeySequence>
#include <QString>

#include <span>

// One command of the menus, accelerators and toolbar: its id, the menu text (with "\t" and
// the key shown), the accelerator, and the status-bar prompt and tool tip written as one
// string "prompt\ntip".
struct CommandEntry {
    int id;
    const char* menuText; // empty for a command reached by its key only
    const char* key;      // portable text of the accelerator, empty for none
    const char* promptAndTip;
};

// Every command the main frame offers, once each.
std::span<const CommandEntry> CommandTable();
const CommandEntry* FindCommand(int id);
// The status-bar prompt (before the line feed) and the tool tip (after it; the prompt when
// there is no line feed).
QString CommandPrompt(const CommandEntry& entry);
QString CommandTip(const CommandEntry& entry);
