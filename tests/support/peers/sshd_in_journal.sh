#!/bin/sh
# A real sshd on a loopback port whose syslog goes to a journal namespace:
# its /dev/log, in a private mount namespace, is the namespace's socket.
#   sshd_in_journal.sh NAMESPACE ADDRESS PORT FOLDER
# FOLDER receives the host key and the configuration. sshd stays in the
# foreground; the caller ends it.
set -eu
namespace="$1"; address="$2"; port="$3"; folder="$4"
mkdir -p "$folder" /run/sshd
[ -f "$folder/host_key" ] || ssh-keygen -q -t ed25519 -N '' -f "$folder/host_key"
cat > "$folder/sshd_config" <<CONFIG
ListenAddress $address:$port
HostKey $folder/host_key
PidFile none
PasswordAuthentication yes
KbdInteractiveAuthentication no
UsePAM no
SyslogFacility AUTH
LogLevel INFO
CONFIG
exec unshare --mount --propagation private sh -c '
    dev="$1/dev"
    mkdir -p "$dev"
    mount -t tmpfs tmpfs "$dev"
    for node in null zero full random urandom tty ptmx; do
        touch "$dev/$node"
        mount --bind "/dev/$node" "$dev/$node"
    done
    mkdir "$dev/pts"
    mount --bind /dev/pts "$dev/pts"
    ln -s "/run/systemd/journal.$2/dev-log" "$dev/log"
    mount --rbind "$dev" /dev
    exec /usr/sbin/sshd -D -f "$1/sshd_config"
' sshd-in-journal "$folder" "$namespace"
