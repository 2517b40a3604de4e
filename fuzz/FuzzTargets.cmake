# The fuzz programs, each with the module it links: built by fuzz/CMakeLists.txt with libFuzzer and
# by tests/CMakeLists.txt into the replay program of the test builds.
set(TOLVA_FUZZ_TARGETS
  fuzz_lyrics TolvaModel
  fuzz_entity_url TolvaCore
  fuzz_archives TolvaCore
  fuzz_playlist_file TolvaCore
  fuzz_folder_sources TolvaCore
  fuzz_history_files TolvaCore
  fuzz_settings VeskKitCore
  fuzz_stored TolvaKernel
  fuzz_sql_text TolvaKernel
  fuzz_tag_values TolvaCore
  fuzz_lrclib_reply TolvaCore
  fuzz_metadata_cache TolvaCore
  fuzz_queue_file TolvaCore
  fuzz_flac_picture TolvaCore
  fuzz_embedded_picture TolvaCore
  fuzz_legacy_archive TolvaCore
  fuzz_backup_manifest TolvaCore
  fuzz_progress_keys TolvaUI
  fuzz_wire_payload TolvaCore
  fuzz_library_manifest TolvaKernel
  fuzz_inflate TolvaKernel
  fuzz_http_head TolvaCore
  fuzz_http_multipart TolvaCore
  fuzz_nearby_frames TolvaCore
  fuzz_incoming_requests TolvaCore
  fuzz_mp4_gapless TolvaCore
  fuzz_watch_wire TolvaKernel
  fuzz_watch_link_frames WatchTransfer
  fuzz_peer_frames TolvaCore
  fuzz_shared_values TolvaCore)
