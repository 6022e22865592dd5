<!-- kept -->
