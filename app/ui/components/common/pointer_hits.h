#pragma once

namespace quorvel::ui {

// Makes "what lies at this point" of the widgets' accessibles answer what a pointer there
// reaches: the topmost child (the layers of an overlay above its page, a later overlay above an
// earlier one), children not on screen skipped, and a pass-through layer only where something in
// it takes the pointer itself. The toolkit's own answer is the first child whose area holds the
// point, whatever lies above it, so a screen reader's mouse review (and the journeys' check that
// a control is not covered) named the page under an open dialog. Once, at start.
void usePointerHitTest();

}  // namespace quorvel::ui
