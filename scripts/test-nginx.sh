#!/usr/bin/env bash
# A throw-away nginx for the tests: its own prefix, loopback only, a free port
# for HTTP and one for HTTPS, a certificate from a test authority that no
# system trusts, run as the invoking user. Besides the files in DIR/www it
# serves the bad days a published file can meet:
#   /moved/NAME    redirects to /NAME
#   /loop          redirects to itself
#   /to-http/NAME  redirects to NAME over plain HTTP
#   /slow/NAME     NAME at 64 KiB a second
#   /unsized/NAME  NAME without its length (chunked, as a stream would come)
#   test-nginx.sh start DIR   -> writes DIR/env with the addresses
#   test-nginx.sh stop DIR
set -euo pipefail
action=$1
dir=$(realpath -m "$2")

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

make_certificates() {
    local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    openssl req -x509 "${ec[@]}" -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 7 \
        -subj "/CN=Quillaby test authority" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req "${ec[@]}" -keyout "$dir/server.key" -out "$dir/server.csr" \
        -subj "/CN=127.0.0.1" 2>/dev/null
    printf '%s\n' "subjectAltName=IP:127.0.0.1,DNS:localhost" "basicConstraints=CA:FALSE" \
        "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$dir/server.ext"
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
        -CAcreateserial -CAserial "$dir/ca.srl" -days 7 -extfile "$dir/server.ext" \
        -out "$dir/server.pem" 2>/dev/null
    # Nothing signs anything else.
    rm -f "$dir/ca.key" "$dir/ca.srl" "$dir/server.csr" "$dir/server.ext"
}

write_config() {
    local http=$1 https=$2 user=""
    # Workers run as the one who started us, root included, so that they
    # read what the tests put in DIR/www.
    [ "$(id -u)" -eq 0 ] && user="user $(id -un) $(id -gn);"
    cat >"$dir/nginx.conf" <<EOF
$user
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
    access_log $dir/access.log;
    client_body_temp_path $dir/temp/body;
    proxy_temp_path $dir/temp/proxy;
    fastcgi_temp_path $dir/temp/fastcgi;
    uwsgi_temp_path $dir/temp/uwsgi;
    scgi_temp_path $dir/temp/scgi;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$http;
        listen 127.0.0.1:$https ssl;
        ssl_certificate $dir/server.pem;
        ssl_certificate_key $dir/server.key;
        root $dir/www;
        location = /loop { return 302 /loop; }
        location /moved/ { rewrite ^/moved/(.*)\$ /\$1 redirect; }
        location /to-http/ { rewrite ^/to-http/(.*)\$ http://127.0.0.1:$http/\$1 redirect; }
        location /slow/ { alias $dir/www/; limit_rate 64k; }
        location /drip/ { alias $dir/www/; limit_rate 8k; }
        # A server error whose page is as long as a published file.
        location /failing/ { alias $dir/www/; error_page 404 =500 /good.db; }
        # A text filter that finds nothing to change still drops the length.
        location /unsized/ {
            alias $dir/www/;
            sub_filter_types *;
            sub_filter quillaby-nothing-to-replace "";
        }
    }
}
EOF
}

case "$action" in
start)
    mkdir -p "$dir/www" "$dir/temp"
    make_certificates
    http=$(free_port)
    https=$(free_port)
    while [ "$https" = "$http" ]; do https=$(free_port); done
    write_config "$http" "$https"
    # nginx puts itself in a process group of its own: the tests freeze all
    # of it through the master's id.
    if ! nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log"; then
        cat "$dir/error.log" >&2 || true
        exit 1
    fi
    for _ in $(seq 50); do [ -s "$dir/nginx.pid" ] && break; sleep 0.1; done
    {
        echo "export QUILLABY_TEST_HTTP=http://127.0.0.1:$http"
        echo "export QUILLABY_TEST_HTTPS=https://127.0.0.1:$https"
        echo "export QUILLABY_TEST_CA=$dir/ca.pem"
        echo "export QUILLABY_TEST_WWW=$dir/www"
        echo "export QUILLABY_TEST_NGINX_PID=$(cat "$dir/nginx.pid")"
    } >"$dir/env"
    echo "nginx test server on 127.0.0.1:$http (HTTP) and 127.0.0.1:$https (HTTPS)"
    ;;
stop)
    if [ -s "$dir/nginx.pid" ]; then
        pid=$(cat "$dir/nginx.pid")
        # A test that failed may have left it frozen.
        kill -CONT -- "-$pid" 2>/dev/null || true
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
    ;;
esac
