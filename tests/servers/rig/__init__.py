"""The loopback server rig: real servers on 127.0.0.1 for the transfer tests."""
