#!/usr/bin/env python3
"""Sits between the client and the simulator's admin service and writes down
every session token the service grants (hex, one a line), so a test can look
for it in what the client leaves behind. The simulator itself never prints
tokens.

    admin_tap.py PORT_FILE UPSTREAM_PORT TOKEN_FILE [--stall]

Listens on a free loopback port (written to PORT_FILE). With --stall it reads
each request and never answers, like a service that hangs."""

import json
import os
import socket
import struct
import sys
import threading


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def read_frame(sock):
    (n,) = struct.unpack("<I", read_exact(sock, 4))
    return read_exact(sock, n)


def granted_token(body):
    try:
        v = json.loads(body)
    except ValueError:
        return None
    if isinstance(v, dict):
        kind, payload = v.get("type"), v.get("payload")
    elif isinstance(v, list) and len(v) == 2:
        kind, payload = v
    else:
        return None
    if kind != "Ready":
        return None
    token = payload["token"] if isinstance(payload, dict) else payload[2]
    return bytes(token).hex()


def serve(client, upstream_port, token_file, stall, lock):
    with client:
        try:
            request = read_frame(client)
            if stall:
                while client.recv(4096):
                    pass
                return
            with socket.create_connection(("127.0.0.1", upstream_port), timeout=10) as up:
                up.sendall(struct.pack("<I", len(request)) + request)
                reply = read_frame(up)
            token = granted_token(reply)
            if token:
                with lock, open(token_file, "a") as f:
                    f.write(token + "\n")
            client.sendall(struct.pack("<I", len(reply)) + reply)
        except (OSError, ConnectionError):
            pass


def main():
    port_file, upstream_port, token_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    stall = "--stall" in sys.argv[4:]
    lock = threading.Lock()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(port_file + ".tmp", port_file)
    while True:
        client, _ = listener.accept()
        threading.Thread(
            target=serve, args=(client, upstream_port, token_file, stall, lock), daemon=True
        ).start()


if __name__ == "__main__":
    main()
