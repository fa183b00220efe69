// Overloaded: one visitor for std::visit made of several lambdas, one per alternative.
//
// A plain type; any thread.
#pragma once

namespace ov {

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace ov
