# The message catalog: app/l10n/catalog/<lang>/<area>.json (+ parameters.json) is checked and turned
# into the AppLocalizations sources by quorvel_l10n_gen; a fault in the catalog fails the build.
file(GLOB_RECURSE QUORVEL_L10N_CATALOG CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/catalog/*.json)
set(QUORVEL_L10N_OUT ${PROJECT_BINARY_DIR}/generated/app/l10n)
add_custom_command(
  OUTPUT ${QUORVEL_L10N_OUT}/app_localizations.h ${QUORVEL_L10N_OUT}/app_localizations_tables.cc
  COMMAND quorvel_l10n_gen ${CMAKE_CURRENT_LIST_DIR}/catalog ${QUORVEL_L10N_OUT}
  DEPENDS quorvel_l10n_gen ${QUORVEL_L10N_CATALOG}
  COMMENT "Generating the message catalog"
  VERBATIM)
# A target of its own: a command attached only to quorvel_core would wait for the libraries
# quorvel_core links (all of quorvel_common) before the catalog, and every file reading it, could
# start.
add_custom_target(quorvel_l10n_catalog DEPENDS
  ${QUORVEL_L10N_OUT}/app_localizations.h ${QUORVEL_L10N_OUT}/app_localizations_tables.cc)
add_dependencies(quorvel_core quorvel_l10n_catalog)
target_sources(quorvel_core PRIVATE
  ${QUORVEL_L10N_OUT}/app_localizations.h ${QUORVEL_L10N_OUT}/app_localizations_tables.cc)
