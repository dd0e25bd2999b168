# Fuzz targets of the readers of outside input: object XML, points text,
# measurement text, the workbook rewriter and the language file. Included by
# the top-level CMakeLists.txt after tests/fuzz, whose qv_add_fuzz_target
# makes each target; the seeds of <name> are in tests/fuzz/corpus/<name>/.
set(_qv_readers_dir ${CMAKE_CURRENT_LIST_DIR})
foreach(_name fuzz_object_xml fuzz_points fuzz_measurement fuzz_workbook fuzz_language)
  qv_add_fuzz_target(${_name} ${_qv_readers_dir}/${_name}.cpp)
  target_include_directories(${_name} PRIVATE ${_qv_readers_dir})
  set_target_properties(${_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fuzz)
  add_test(NAME ${_name}_seeds COMMAND ${_name} -runs=0 ${_qv_readers_dir}/corpus/${_name})
endforeach()
