# Each production target has an include root of its own in the build tree.
# Includes are written from the source root ("package/row_image.h"), so the
# root holds <folder>/<file>.h for the target's own folders only, as links to
# the headers. A target sees its own headers and those of the targets it
# links, and nothing above it: an include that climbs does not compile.

# Links the headers of the calling folder (not of its subfolders, which
# belong to targets of their own) into the include root of TARGET.
function(orvo_folder_headers target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Rebuilt on every configure, so a header that moved or went away leaves
  # no link behind; the glob runs again whenever a header is added.
  file(REMOVE_RECURSE ${root}/${folder})
  file(MAKE_DIRECTORY ${root}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS LIST_DIRECTORIES false
       RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS headers)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header}
         RESULT linked SYMBOLIC)
    if(NOT linked EQUAL 0)
      # No symbolic links here (Windows without the right to make them): a
      # copy, which an edit of the header copies again at the next build.
      configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} COPYONLY)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
