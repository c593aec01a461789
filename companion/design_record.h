// What ladder-design and ladder-sim agree on about the design record: the
// file ladder-design writes beside the four value files (`ladder` reads only
// its own four) and the schema ladder-sim checks before it uses one.
#pragma once

namespace ladder::companion {

inline constexpr char kDesignRecordFile[] = "ladder-design.json";
inline constexpr char kDesignRecordSchema[] = "ladder-design/1";

}  // namespace ladder::companion
