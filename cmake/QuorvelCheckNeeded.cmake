# Fails when the shared library LIBRARY records one of UNWANTED (names before ".so") as needed:
# those are loaded on their first use, and a direct call that slips past their tables would bring
# them back into every start. Run with -P; READELF is the tool that reads the dynamic section.
execute_process(COMMAND "${READELF}" -d "${LIBRARY}" OUTPUT_VARIABLE dynamic
  COMMAND_ERROR_IS_FATAL ANY)
foreach(name IN LISTS UNWANTED)
  if(dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[${name}\\.so")
    message(FATAL_ERROR "${LIBRARY} needs ${name} at load: call it through its *_on_demand.cc "
      "table instead")
  endif()
endforeach()
