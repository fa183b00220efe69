/*
 * Passes the parent to PIDocViewController and defaults the destructor.
 */
#include "app/document/component_pane.h"

namespace cw {

ComponentPane::ComponentPane(QWidget* parent) : PIDocViewController(parent) {}

ComponentPane::~ComponentPane() = default;

} // namespace cw
