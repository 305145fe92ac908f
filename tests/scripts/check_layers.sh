#!/bin/bash
# scripts/check-layers on small planted trees: a clean tree passes; each row plants one second
# way of reaching the user (or an include that points up) and must fail, naming the file,
# the line and what is wrong.
# Usage: check_layers.sh CHECK_LAYERS
set -u
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# A tree of the end state: each library's interface and its setter, the composition root
# installing them, a test installing a double, a run with its own card factory.
plant_clean_tree() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/scripts" "$work/tree/client/"{framework,graph,run,app} \
        "$work/tree/devices" "$work/tree/tools/cli" "$work/tree/tests/graph"
    cp "$script" "$work/tree/scripts/check-layers"
    cd "$work/tree" || exit 1
    cat > client/framework/Prompts.h << 'CODE'
class IPrompts;
IPrompts& Prompts();
IPrompts* SetPrompts(IPrompts* prompts);
CODE
    cat > client/graph/GraphUi.h << 'CODE'
#include "framework/Prompts.h"
class IGraphUi;
IGraphUi& GraphUi();
// Tests install a double with SetGraphUi(&double) and put the previous one back.
IGraphUi* SetGraphUi(IGraphUi* ui);
CODE
    cat > client/graph/GraphUi.cpp << 'CODE'
#include "graph/GraphUi.h"
IGraphUi* SetGraphUi(IGraphUi* ui) {
    return Swap(ui);
}
CODE
    cat > client/run/TrackingRun.h << 'CODE'
#include "graph/GraphUi.h"
class TrackingRun {
public:
    void SetCardFactory(CardFactory factory) { m_cardFactory = factory; }
};
CODE
    cat > client/app/Composition.cpp << 'CODE'
#include "graph/GraphUi.h"
Composition::Composition() {
    SetPrompts(m_prompts.get());
    SetGraphUi(m_graphUi.get());
    m_run.SetCardFactory(MakeCard);
}
CODE
    cat > tests/graph/GraphTest.cpp << 'CODE'
FakeUi::FakeUi() { m_previous = SetGraphUi(this); }
CODE
    echo 'int main() { return 0; }' > tools/cli/main.cpp
}

plant_clean_tree
scripts/check-layers > out.txt 2> err.txt || fail "the clean tree failed: $(cat err.txt)"
grep -q "only client/app/Composition.cpp installs user interfaces" out.txt ||
    fail "no verdict on the clean tree: $(cat out.txt)"

# Rows: a file, a line planted into it, the text the failure must hold.
while IFS='|' read -r file line expected; do
    plant_clean_tree
    mkdir -p "$(dirname "$file")"
    printf '%s\n' "$line" >> "$file"
    at="$file:$(wc -l < "$file")"
    [[ $expected == includes* ]] && at=$file # an include is named by its file alone
    scripts/check-layers > out.txt 2> err.txt && fail "'$line' in $file passed"
    grep -qF "check-layers: $at $expected" err.txt ||
        fail "'$line' in $file: no \"$at $expected\" in: $(cat err.txt)"
    [ "$(grep -c 'check-layers: ' err.txt)" -eq 1 ] || fail "'$line': more than one hit: $(cat err.txt)"
done << 'ROWS'
client/graph/QtGraphUi.cpp|    SetGraphUi(&g_qtGraphUi);|installs a user interface; only client/app/Composition.cpp does
client/app/main.cpp|    SetPrompts(&console);|installs a user interface; only client/app/Composition.cpp does
tools/cli/main.cpp|    previous = SetGraphUi(nullptr);|installs a user interface; only client/app/Composition.cpp does
client/graph/GraphUi.h|void SetGraphUi(std::function<bool()> ask);|declares a setter of a user interface that is not
client/graph/GraphUi.h|IGraphUi* SetGraphUi(ICompassUi* ui);|declares a setter of a user interface that is not
client/graph/VceProCard.h|    static void SetPanelFactory(PanelFactory factory);|declares a process-wide handler or factory setter
devices/VceTools.h|void VCE_setFormatDialogHandler(Handler handler);|declares a process-wide handler or factory setter
client/run/Notices.cpp|void SetNoticeHandler(std::function<void()> handler) {|declares a process-wide handler or factory setter
client/graph/GraphUi.h|IGraphUi* GraphUi();|returns a user interface as a pointer
client/graph/GraphUi.cpp|ICompassUi* CompassUi() {|returns a user interface as a pointer
client/framework/Prompts.h|#include "graph/GraphUi.h"|includes "graph/GraphUi.h" (floor 2, not below framework's 0)
ROWS
echo "check-layers: a clean tree passes, every planted second way fails"
