#pragma once
// The record and field type behind a pointer to a data member, for tables that describe
// records field by field.

namespace zx {

template <class>
struct MemberPointer;
template <class C, class M>
struct MemberPointer<M C::*> {
    using Record = C;
    using Type = M;
};

}  // namespace zx
