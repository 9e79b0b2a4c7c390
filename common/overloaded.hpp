#pragma once
// One visitor out of several lambdas, one per type: a type without its lambda does not
// compile where the visit demands a case for every type.

namespace zx {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Clang before 17 does not deduce an aggregate's bases by itself.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace zx
