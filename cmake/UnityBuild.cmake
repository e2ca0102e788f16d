# Unity builds (cmake -DCMAKE_UNITY_BUILD=ON, the demo's build) compile each
# target's sources in batches, one compiler run per batch, so that the
# standard and session headers are parsed once a batch instead of once a
# file: a cold build takes about a quarter of the compiler time. Names in
# anonymous namespaces must therefore differ between the files of a target.
# The normal build does not use it.
if(CMAKE_UNITY_BUILD)
  # One source file: nothing to batch, and inside a batch its socket types
  # in an anonymous namespace would be taken as a header's.
  set_target_properties(orvo_asio PROPERTIES UNITY_BUILD OFF)
endif()
