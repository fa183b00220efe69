/*
 * Each transaction scope undoes only what it did itself, recording whether it turned updates off
 * and whether it raised the counter behind actionsDisabled().
 */
#include "appkit/drawing_scopes.h"

#include <QWidget>

namespace ov {
namespace {

int g_disabledActionDepth = 0;

} // namespace

TransactionScope::TransactionScope(QWidget* root, bool disableActions) : m_root(root) {
    // Updates that are already off belong to an outer scope or the caller; turning them on here
    // would repaint early.
    if (m_root && m_root->updatesEnabled()) {
        m_root->setUpdatesEnabled(false);
        m_heldUpdates = true;
    }
    if (disableActions) {
        ++g_disabledActionDepth;
        m_disabledActions = true;
    }
}

TransactionScope::~TransactionScope() {
    if (m_disabledActions)
        --g_disabledActionDepth;
    // Turning updates back on repaints the whole widget once.
    if (m_heldUpdates)
        m_root->setUpdatesEnabled(true);
}

bool actionsDisabled() {
    return g_disabledActionDepth > 0;
}

} // namespace ov
