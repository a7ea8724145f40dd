/*
 * Opens an ENet server and client in one thread and serves them in turn until both report the
 * connection.
 */
#include <enet/enet.h>

#include <gtest/gtest.h>

// A client connects to a server over loopback; both sides see the connection.
TEST(Deps, EnetConnectsOverLoopback) {
    ASSERT_EQ(enet_initialize(), 0);

    ENetAddress bind{};
    ASSERT_EQ(enet_address_set_host(&bind, "127.0.0.1"), 0);
    bind.port = 0;  // any free port; ENet reads back the one it got
    ENetHost* server = enet_host_create(&bind, 1, 1, 0, 0);
    ASSERT_NE(server, nullptr);
    ASSERT_NE(server->address.port, 0);
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ASSERT_NE(client, nullptr);

    ENetAddress target = bind;
    // bind still holds port 0, so the target must take the port the server really received.
    target.port = server->address.port;
    ENetPeer* peer = enet_host_connect(client, &target, 1, 42);
    ASSERT_NE(peer, nullptr);

    bool serverSaw = false;
    bool clientSaw = false;
    enet_uint32 data = 0;
    // The handshake needs packets from both sides, so neither host can be served alone until it is
    // done. With no events a round waits about 10 ms, which bounds the loop at about 2 s.
    for (int i = 0; i < 200 && !(serverSaw && clientSaw); ++i) {
        ENetEvent event;
        while (enet_host_service(server, &event, 5) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                serverSaw = true;
                data = event.data;
            }
        }
        while (enet_host_service(client, &event, 5) > 0) {
            clientSaw = clientSaw || event.type == ENET_EVENT_TYPE_CONNECT;
        }
    }
    EXPECT_TRUE(serverSaw);
    EXPECT_TRUE(clientSaw);
    EXPECT_EQ(data, 42u);

    // The reset drops the peer at once without notifying the server. Both hosts must be destroyed
    // before the library shuts down.
    enet_peer_reset(peer);
    enet_host_destroy(client);
    enet_host_destroy(server);
    enet_deinitialize();
}
