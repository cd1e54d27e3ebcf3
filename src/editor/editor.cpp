// The editor's parts arrive with the event dialog.
