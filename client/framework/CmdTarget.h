#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

// The state of a menu item or toolbar button, filled in by the handler's update function
// before the item shows.
struct CommandState {
    int id = 0;
    bool enabled = true;
    bool checked = false;
    bool handled = false; // some target in the route had a handler for the id

    void Enable(bool on = true) { enabled = on; }
    void SetCheck(bool on = true) { checked = on; }
};

// Something that can handle numbered commands: a table of handlers and their update
// functions. Documents, views, frames and the application are command targets.
class CmdTarget {
public:
    using Handler = std::function<void()>;
    using UpdateHandler = std::function<void(CommandState&)>;

    virtual ~CmdTarget() = default;

    // Registers the handler of a command; an update function may decide enable and check
    // state (without one the command is enabled).
    void OnCommand(int id, Handler handler, UpdateHandler update = {});

    // Runs the handler when this target has one.
    virtual bool OnCmdMsg(int id);
    // Fills ui when this target has a handler for ui.id.
    virtual bool OnUpdateCmdUI(CommandState& ui) const;

private:
    struct Entry {
        Handler handler;
        UpdateHandler update;
    };
    std::unordered_map<int, Entry> m_commands;
};

// Command routing: the route is a list of targets asked in order (active view, its
// document, the child frame, the application). The first target with a handler takes it.
namespace CommandRoute {
bool Execute(const std::vector<CmdTarget*>& route, int id);
// Enabled only when some target handles the command and its update function agrees.
CommandState Query(const std::vector<CmdTarget*>& route, int id);
} // namespace CommandRoute
