/*
 * Keeps a table of handler and update callbacks keyed by command id, and routes a command along an
 * ordered list of targets. Query stops at the first target that knows the id. Execute runs the
 * command only when that answer is handled and enabled.
 */
#include "framework/CmdTarget.h"

// A second registration for the same id replaces the first.
void CmdTarget::OnCommand(int id, Handler handler, UpdateHandler update) {
    m_commands[id] = Entry{std::move(handler), std::move(update)};
}

bool CmdTarget::OnCmdMsg(int id) {
    const auto it = m_commands.find(id);
    if (it == m_commands.end() || !it->second.handler)
        return false;
    // Copy: the handler may replace its own table entry while it runs.
    const Handler handler = it->second.handler;
    handler();
    return true;
}

bool CmdTarget::OnUpdateCmdUI(CommandState& ui) const {
    const auto it = m_commands.find(ui.id);
    if (it == m_commands.end())
        return false;
    // These defaults apply before the callback, so a command registered without an update callback
    // is enabled and unchecked.
    ui.enabled = true;
    ui.checked = false;
    if (it->second.update)
        it->second.update(ui);
    return true;
}

namespace CommandRoute {

bool Execute(const std::vector<CmdTarget*>& route, int id) {
    CommandState ui = Query(route, id);
    if (!ui.handled || !ui.enabled)
        return false;
    // A target whose entry has no handler is passed over, as is a null target.
    for (CmdTarget* target : route)
        if (target && target->OnCmdMsg(id))
            return true;
    return false;
}

CommandState Query(const std::vector<CmdTarget*>& route, int id) {
    CommandState ui;
    ui.id = id;
    ui.enabled = false;
    for (const CmdTarget* target : route) {
        if (target && target->OnUpdateCmdUI(ui)) {
            ui.handled = true;
            return ui;
        }
    }
    return ui;
}

} // namespace CommandRoute
